// The advice on standard error after "Error finding access point!" when
// discovery found nothing, as the unit tests' doubles (a Windows system) give it.
#pragma once

constexpr const char kNoAccessPointHint[] =
    "Plug the access point in, or name its port, e.g. port=COM7 (the port the Device Manager "
    "shows for it); see --help.\n";
