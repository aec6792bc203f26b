// A digest of every row of every ledger table, read through a separate connection.
#pragma once

#include <filesystem>
#include <string>

namespace rmd::test {

// Every row of the nine tables in id order, as text; equal fingerprints mean nothing changed.
std::string LedgerFingerprint(const std::filesystem::path& databaseFile);

}  // namespace rmd::test
