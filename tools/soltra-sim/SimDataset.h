#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "SimOptions.h"

namespace soltra::sim {

// A data file that cannot be read or has the wrong shape.
VNT_DECLARE_EXCEPTION(ESimData, VntException);

// The platform's records, each kept as its serialised JSON text so that memory stays
// close to the size of the answers.
struct SimDataset {
    std::vector<std::string> Companies;
    std::vector<std::string> Bills;
    // Company id as text -> whole answer of the share-rule resource for it.
    std::unordered_map<std::string, std::string> ShareRuleAnswers;
};

// Reads companies.json, invoice_bills.json and share_rules.json from Dir (missing files
// give no records). Throws ESimData on unreadable or ill-shaped files.
SimDataset LoadDataset(const std::string& dir);

// Builds a data set from the generator knobs; the same knobs give the same records.
SimDataset GenerateDataset(const SimGenParams& params);

}  // namespace soltra::sim
