#include "record/Baseline.h"

// Placeholders until the upload is in.
bool Baseline::UploadBaseline(std::string) { return false; }
bool Baseline::FTPPutBaseline(std::string) { return false; }
bool Baseline::IngetsIBFile(std::string) { return false; }
std::string Baseline::StripPath(std::string path) { return path; }
std::string Baseline::GetBaselineURL() { return std::string(); }
