"""The date the programs give as "built": the release's (cmake/build_date.cmake),
in the compiler's __DATE__ form ("Dec 17 2026", "Dec  7 2026"): SOURCE_DATE_EPOCH's
where the environment sets it, as the build then does, else the newest entry
of packaging/deb/changelog's."""

import datetime
import email.utils
import os
import re

CHANGELOG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                         "deb", "changelog")
MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()


def release_date():
    if "SOURCE_DATE_EPOCH" in os.environ:
        when = datetime.datetime.fromtimestamp(int(os.environ["SOURCE_DATE_EPOCH"]),
                                               datetime.timezone.utc)
    else:
        with open(CHANGELOG) as f:
            trailer = re.search(r"^ -- .*?  (\S.*)$", f.read(), re.M).group(1)
        when = email.utils.parsedate_to_datetime(trailer).astimezone(datetime.timezone.utc)
    return "%s %2d %d" % (MONTHS[when.month - 1], when.day, when.year)
