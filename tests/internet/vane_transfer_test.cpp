// SPDX-License-Identifier: MIT
// vane fetch and vane put as a person and a script use them, against the
// local servers: round trips over HTTP and FTP, JSON facts, and a failure
// that exits 1 without leaving a file.
#include <gtest/gtest.h>

#include "tests/internet/inet_test_util.h"
#include "tests/internet/local_server.h"
#include "tests/support/test_files.h"

namespace {

int Vane(const std::string& args, std::string* out = nullptr) {
  return vane::test::RunCommand(std::string(VANE_TOOL_PATH) + " " + args + " 2>/dev/null", out);
}

TEST(VaneTransfer, FetchAndPutRoundTripOverHttpAndFtp) {
  vane::test::ScratchDir serve;
  vane::test::LocalServer http("http_server.py", {serve.path().string()});
  vane::test::ScratchDir home;
  vane::test::LocalServer ftp("ftp_server.py", {home.path().string()});
  if (!http.Port() || !ftp.Port()) GTEST_SKIP() << "local servers: " << http.Why() << " " << ftp.Why();
  vane::test::ScratchDir local;
  vane::test::WritePatternFile(serve / "take.wav", 300000, 2);

  const std::string base = "http://127.0.0.1:" + std::to_string(http.Port());
  std::string json;
  ASSERT_EQ(Vane("fetch " + base + "/file/take.wav -o " + (local / "a.wav").string() + " --json", &json), 0);
  EXPECT_TRUE(vane::test::FilesEqual(local / "a.wav", serve / "take.wav"));
  EXPECT_NE(json.find("\"status\":\"0x00000000\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"size\":300000"), std::string::npos) << json;
  EXPECT_NE(json.find("\"http_status\":200"), std::string::npos) << json;

  const std::string ftpUrl = "ftp://vane:secret@127.0.0.1:" + std::to_string(ftp.Port());
  ASSERT_EQ(Vane("put " + (local / "a.wav").string() + " " + ftpUrl + "/up.wav --quiet"), 0);
  EXPECT_TRUE(vane::test::FilesEqual(home / "up.wav", serve / "take.wav"));
  ASSERT_EQ(Vane("fetch " + ftpUrl + "/up.wav -o " + (local / "b.wav").string() + " --quiet"), 0);
  EXPECT_TRUE(vane::test::FilesEqual(local / "b.wav", serve / "take.wav"));

  ASSERT_EQ(Vane("put " + (local / "b.wav").string() + " " + base + "/save --json", &json), 0);
  EXPECT_NE(json.find("\"size\":"), std::string::npos) << json;

  EXPECT_EQ(Vane("fetch " + base + "/status/404 -o " + (local / "c.wav").string() + " --quiet"), 1);
  EXPECT_FALSE(std::filesystem::exists(local / "c.wav"));
  EXPECT_EQ(vane::test::CountPartialFiles(local.path()), 0);
  EXPECT_EQ(Vane("fetch " + base + "/x"), 2) << "no -o is wrong usage";
}

}  // namespace
