// Every file of the XML fuzz corpus goes through the reader, the writer and
// the number parsers with the fuzz target's checks (tests/fuzz): inputs that
// once broke something stay fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/xml_fuzz_body.h"

namespace {

std::vector<std::filesystem::path> XmlCorpusFiles() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path folder = std::filesystem::path(ORVEX_TEST_DATA_DIR) / "xml_corpus";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(XmlCorpus, TheSeedCorpusIsThere) { EXPECT_GE(XmlCorpusFiles().size(), 10u); }

// One test per corpus file, named after it ("deep_unclosed_xml").
class XmlCorpusFile : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(XmlCorpusFile, KeepsTheReaderProperties) {
  std::ifstream in(GetParam(), std::ios::binary);
  ASSERT_TRUE(in) << GetParam();
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(xml_fuzz::RunOnce(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
}

std::string FileTestName(const ::testing::TestParamInfo<std::filesystem::path>& info) {
  std::string name = info.param.filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, XmlCorpusFile, ::testing::ValuesIn(XmlCorpusFiles()), FileTestName);

}  // namespace
