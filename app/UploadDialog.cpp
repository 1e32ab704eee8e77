#include "app/UploadDialog.h"

#include "record/Baseline.h"

// Placeholder until the upload is in: the dialog does nothing.
void UploadResults(Baseline&) {}
