/*
 * Works out what to tell a user who may not open a serial port. PortAccessOf stats the device for
 * its group and group rights, then asks AccessPointRuleFor whether the rule file exists in a udev
 * rule folder and whether udev's database tags the device for the seat. PermissionAdvice builds
 * the sentence from those facts, with RuleAdvice supplying the part about the rule. The `root`
 * prefix points the rule lookups at another tree.
 */
#include "platform/posix/permission_advice.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

constexpr const char* kRuleName = "70-orv2-access-point.rules";

// The folders udev reads rules from (the package installs into /usr/lib).
constexpr const char* kRuleFolders[] = {"etc/udev/rules.d", "run/udev/rules.d",
                                        "usr/lib/udev/rules.d", "lib/udev/rules.d"};

// stat follows symbolic links, so a link to a regular rule file counts as installed.
bool RuleInstalled(const std::string& root) {
  for (const char* folder : kRuleFolders) {
    struct stat file;
    const std::string path = root + "/" + folder + "/" + kRuleName;
    if (stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode)) return true;
  }
  return false;
}

// udev's database lists a device's tags as "G:uaccess" (and, for the tags of
// its last event, "Q:uaccess"); the rule's uaccess tag is what gives the
// device to the seat.
bool TaggedForTheSeat(dev_t device, const std::string& root) {
  // The record is named by the device numbers: major 188, minor 0 gives "c188:0". A missing record
  // reads no lines and counts as untagged.
  std::ifstream record(root + "/run/udev/data/c" + std::to_string(major(device)) + ":" +
                       std::to_string(minor(device)));
  std::string line;
  while (std::getline(record, line))
    if (line == "G:uaccess" || line == "Q:uaccess") return true;
  return false;
}

std::string RuleAdvice(AccessPointRule rule) {
  switch (rule) {
    case AccessPointRule::kNotInstalled: break;
    case AccessPointRule::kNotApplied:
      return std::string("the access point's udev rule (") + kRuleName +
             ") is installed but did not apply, since this is not the access point's device (the "
             "rule knows the access point by its USB names).";
    case AccessPointRule::kApplied:
      return std::string("the access point's udev rule (") + kRuleName +
             ") gives it only to the person logged in at the seat, and this session is not at the "
             "seat (a login over SSH, for example).";
  }
  // kNotInstalled breaks out of the switch to reach this text.
  return std::string("install the access point's udev rule (") + kRuleName +
         ", in the package), which gives the access point to the person logged in at the seat.";
}

}  // namespace

AccessPointRule AccessPointRuleFor(dev_t device, const std::string& root) {
  if (!RuleInstalled(root)) return AccessPointRule::kNotInstalled;
  return TaggedForTheSeat(device, root) ? AccessPointRule::kApplied : AccessPointRule::kNotApplied;
}

PortAccess PortAccessOf(const char* path) {
  PortAccess access;
  struct stat device;
  if (stat(path, &device) != 0) {
    // A device that cannot be stat'ed leaves `group` empty, and the rule is judged by installation
    // alone, so it is never kApplied.
    access.rule =
        RuleInstalled("/") ? AccessPointRule::kNotApplied : AccessPointRule::kNotInstalled;
    return access;
  }
  const group* owner = getgrgid(device.st_gid);
  access.group = owner != nullptr ? owner->gr_name : std::to_string(device.st_gid);
  access.groupMayOpen = (device.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  // A gid with no group entry is treated like root's group, since there is no name to join.
  access.groupIsRoots = device.st_gid == 0 || owner == nullptr;
  access.rule = AccessPointRuleFor(device.st_rdev, "/");
  return access;
}

std::string PermissionAdvice(const PortAccess& access) {
  std::string rule = RuleAdvice(access.rule);
  if (access.group.empty()) {
    if (access.rule == AccessPointRule::kNotInstalled) return "To open it, " + rule;
    rule[0] = 'T';  // "the access point's ..." begins the sentence
    return rule;
  }
  if (access.groupMayOpen && !access.groupIsRoots) {
    // Joining the group gives every serial port; the rule, the access point alone.
    return "Join its group " + access.group + " (sudo adduser $USER " + access.group +
           ", then log in again)" +
           (access.rule == AccessPointRule::kNotInstalled ? ", or " : "; ") + rule;
  }
  // With gid 0 readable and writable by the group, this reads "Its group (root) is the
  // administrator's: " followed by the rule advice.
  return "Its group (" + access.group + ") " +
         (access.groupMayOpen ? "is the administrator's" : "may not read and write it") + ": " +
         rule;
}
