// The dialog that offers, confirms and reports the upload of the results.
#pragma once

#include <string>

class Baseline;

// Checks that an upload may go ahead, asks on the message row, uploads on a
// yes and shows the outcome; the record's uploaded flag becomes the result.
void UploadResults(Baseline& record);

// The same dialog with the folder that receives the upload's results file:
// the program uses "/tmp", tests a folder of their own.
void UploadResultsTo(Baseline& record, const std::string& directory);
