// The dialog that offers, confirms and reports the upload of the results.
#pragma once

class Baseline;

void UploadResults(Baseline& record);
