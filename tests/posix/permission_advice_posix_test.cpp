// The advice after "Permission denied": where the access point's udev rule
// stands, from a folder laid out as the system's root, and what each state
// of the device's group and the rule tells the user.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/permission_advice.h"
#include "unit/temp_folder.h"

namespace {

// The rule's file name appears twice in these tests: as the file laid under a rules folder of the
// root, and inside the advice sentences expected below.
const std::string kRule = "70-orv2-access-point.rules";

TEST(PermissionAdvice, TheRuleStandsAsTheRootsFilesSay) {
  // Device 166:3 is a character device, so its udev record is named c166:3 under run/udev/data of
  // the root.
  const dev_t device = makedev(166, 3);
  const std::string record = "run/udev/data/c166:3";
  // Each case lays out a few files under a fresh root and names the rule state expected for the
  // device. The cases show how that state is reached: a rule file found in usr/lib, etc or lib
  // decides whether the rule is installed at all. Only then does the device's record decide
  // between applied and not applied, through a G: or Q: uaccess line.
  const struct {
    const char* layout;
    std::vector<std::pair<std::string, std::string>> files;  // path under the root, content
    AccessPointRule rule;
  } cases[] = {
      {"nothing installed", {}, AccessPointRule::kNotInstalled},
      {"another rule tagged the device",
       {{record, "E:ID_MM_DEVICE_IGNORE=1\nG:uaccess\n"}},
       AccessPointRule::kNotInstalled},
      {"the package's rule, the device untagged",
       {{"usr/lib/udev/rules.d/" + kRule, "# rule\n"}, {record, "G:systemd\nE:ID_BUS=usb\n"}},
       AccessPointRule::kNotApplied},
      {"the package's rule, no record of the device",
       {{"usr/lib/udev/rules.d/" + kRule, "# rule\n"}},
       AccessPointRule::kNotApplied},
      {"a copy in /etc, the device tagged",
       {{"etc/udev/rules.d/" + kRule, "# rule\n"}, {record, "G:systemd\nG:uaccess\n"}},
       AccessPointRule::kApplied},
      {"the tag of the last event only",
       {{"lib/udev/rules.d/" + kRule, "# rule\n"}, {record, "Q:uaccess\n"}},
       AccessPointRule::kApplied},
      {"another device tagged",
       {{"usr/lib/udev/rules.d/" + kRule, "# rule\n"}, {"run/udev/data/c166:30", "G:uaccess\n"}},
       AccessPointRule::kNotApplied},
  };
  // A record tagged by another rule still gives kNotInstalled. The record c166:30 must not count
  // for c166:3, so the record is matched by its whole name, not by a prefix.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    // Each layout gets its own root, so no file of one case is seen by the next.
    TempFolder root;
    ASSERT_TRUE(root.ok());
    for (const auto& [path, content] : c.files) {
      // The paths are nested folders under the root, which must exist before the file is written.
      std::filesystem::create_directories(std::filesystem::path(root.File(path)).parent_path());
      WriteWholeFile(root.File(path), content);
    }
    EXPECT_EQ(AccessPointRuleFor(device, root.path()), c.rule);
  }
}

TEST(PermissionAdvice, SaysWhatToDoAndWhyTheRuleDidNotGiveThePort) {
  const std::string install = "install the access point's udev rule (" + kRule +
                              ", in the package), which gives the access point to the person "
                              "logged in at the seat.";
  const std::string notTheAccessPoint =
      "the access point's udev rule (" + kRule +
      ") is installed but did not apply, since this is not the access point's device (the rule "
      "knows the access point by its USB names).";
  const std::string notAtTheSeat = "the access point's udev rule (" + kRule +
                                   ") gives it only to the person logged in at the seat, and this "
                                   "session is not at the seat (a login over SSH, for example).";
  const std::string joinDialout =
      "Join its group dialout (sudo adduser $USER dialout, then log in "
      "again)";
  // Each case pairs a port access (group, two flags, rule state) with its full advice. With a
  // group, the advice begins with a sentence about that group. After "Join its group dialout", an
  // uninstalled rule follows as ", or" plus how to install it. Any other rule state follows as ";
  // " plus why the rule did not give the port.
  const struct {
    PortAccess access;
    std::string advice;
  } cases[] = {
      {{"dialout", true, false, AccessPointRule::kNotInstalled}, joinDialout + ", or " + install},
      {{"dialout", true, false, AccessPointRule::kApplied}, joinDialout + "; " + notAtTheSeat},
      {{"dialout", true, false, AccessPointRule::kNotApplied},
       joinDialout + "; " + notTheAccessPoint},
      {{"root", true, true, AccessPointRule::kNotInstalled},
       "Its group (root) is the administrator's: " + install},
      {{"root", true, true, AccessPointRule::kNotApplied},
       "Its group (root) is the administrator's: " + notTheAccessPoint},
      {{"tty", false, false, AccessPointRule::kApplied},
       "Its group (tty) may not read and write it: " + notAtTheSeat},
      {{"", false, false, AccessPointRule::kNotInstalled}, "To open it, " + install},
      {{"", false, false, AccessPointRule::kNotApplied}, "T" + notTheAccessPoint.substr(1)},
  };
  for (const auto& c : cases) {
    // The trace names the expected advice, so a failing case can be told apart.
    SCOPED_TRACE(c.advice);
    EXPECT_EQ(PermissionAdvice(c.access), c.advice);
  }
}

}  // namespace
