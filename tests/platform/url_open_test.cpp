// Opening an address: a fake opener placed first on PATH records the
// argument it was given and exits with the status the test chooses.
#include "platform/url_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace volm {
namespace {

namespace fs = std::filesystem;

// Sets PATH for the life of the object and restores it afterwards.
class path_override {
 public:
  explicit path_override(const std::string& value) {
    if (const char* old = std::getenv("PATH")) saved_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~path_override() {
    if (saved_) {
      setenv("PATH", saved_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }
  path_override(const path_override&) = delete;
  path_override& operator=(const path_override&) = delete;

 private:
  std::optional<std::string> saved_;
};

class UrlOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/volm-url-open-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    record_ = dir_ / "argument";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A fake opener that writes its arguments, one a line, and exits.
  void write_opener(int exit_status, const std::string& extra = "") {
    const fs::path script = dir_ / "xdg-open";
    std::ofstream out(script);
    out << "#!/bin/sh\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record_.string() << "'\n"
        << extra << "exit " << exit_status << "\n";
    out.close();
    fs::permissions(script, fs::perms::owner_all);
  }

  std::string recorded() const {
    std::ifstream in(record_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string path_with_opener() const { return dir_.string() + ":/usr/bin:/bin"; }

  fs::path dir_;
  fs::path record_;
};

TEST_F(UrlOpen, PassesTheAddressAsTheOnlyArgument) {
  write_opener(0);
  path_override path(path_with_opener());
  EXPECT_TRUE(open_url("http://10.200.1.9"));
  EXPECT_EQ(recorded(), "http://10.200.1.9\n");
}

TEST_F(UrlOpen, NoShellSeesTheAddress) {
  // Blanks, quotes and shell characters reach the opener as one argument.
  write_opener(0);
  path_override path(path_with_opener());
  const fs::path marker = dir_ / "ran";
  const std::string url = "http://a b/'x';$(touch " + marker.string() + ")`id`&|<>";
  EXPECT_TRUE(open_url(url.c_str()));
  EXPECT_EQ(recorded(), url + "\n");
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(UrlOpen, FailsWithoutAnOpener) {
  const struct {
    const char* name;
    bool with_opener;
    int exit_status;
    std::string path;
  } cases[] = {
      {"opener exits 1", true, 1, ""},
      {"opener exits 3", true, 3, ""},
      {"empty PATH", true, 0, "<empty>"},
      {"PATH without an opener", false, 0, "<dir>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "xdg-open");
    fs::remove(record_);
    if (c.with_opener) write_opener(c.exit_status);
    std::string value = path_with_opener();
    if (c.path == "<empty>") value.clear();
    if (c.path == "<dir>") value = dir_.string();
    path_override path(value);
    EXPECT_FALSE(open_url("http://10.200.1.9"));
  }
}

TEST_F(UrlOpen, EmptyPathDoesNotSearchTheWorkingDirectory) {
  write_opener(0);
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir_);
  {
    path_override path("");
    EXPECT_FALSE(open_url("http://10.200.1.9"));
  }
  fs::current_path(old_cwd);
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(UrlOpen, RefusesMissingAddress) {
  write_opener(0);
  path_override path(path_with_opener());
  EXPECT_FALSE(open_url(nullptr));
  EXPECT_FALSE(open_url(""));
  EXPECT_FALSE(fs::exists(record_));
}

// Where no desktop is recognised the opener runs the browser in the
// foreground: it is still running when the wait ends, and the page is open.
TEST_F(UrlOpen, OpenerStillRunningCountsAsStarted) {
  write_opener(0, "sleep 2\n");
  path_override path(path_with_opener());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(open_url_waiting("http://10.200.1.9", 200));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  EXPECT_EQ(recorded(), "http://10.200.1.9\n");
}

}  // namespace
}  // namespace volm
