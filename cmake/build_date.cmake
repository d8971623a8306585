# The date the programs give as "built" (their banner, --version): the
# release's, so that every build of one release says the same, the Windows and
# the Linux programs alike. SOURCE_DATE_EPOCH, as Debian's reproducible builds
# set it, comes first; otherwise the date of the newest entry of
# packaging/deb/changelog, the release's date. Both are instants, given here
# as their UTC date in the compiler's __DATE__ form ("Dec 17 2026", "Dec  7 2026").
set(ORV_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/deb/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORV_CHANGELOG})
set(ORV_MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

# The seconds since 1970 of the changelog's newest trailer line,
# " -- NAME <MAIL>  Thu, 17 Dec 2026 18:00:00 +0000".
function(orv_changelog_epoch out)
  file(STRINGS ${ORV_CHANGELOG} trailers REGEX "^ -- ")
  list(GET trailers 0 trailer)
  if(NOT trailer MATCHES
     "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([+-])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "${ORV_CHANGELOG}: no date in its newest entry's line: ${trailer}")
  endif()
  set(day ${CMAKE_MATCH_1})
  list(FIND ORV_MONTHS ${CMAKE_MATCH_2} month)
  set(year ${CMAKE_MATCH_3})
  math(EXPR seconds "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
  math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
  # Days since 1970-01-01 of a proleptic Gregorian date, the year counted from
  # March so that a leap day ends it.
  math(EXPR month "${month} + 1")
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR yoe "${year} - ${era} * 400")
  math(EXPR doy "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR days "${era} * 146097 + ${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy} - 719468")
  math(EXPR epoch "${days} * 86400 + ${seconds} - ${offset}")
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

# string(TIMESTAMP) tells the time SOURCE_DATE_EPOCH gives.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  orv_changelog_epoch(epoch)
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  set(orv_epoch_from_changelog TRUE)
endif()
string(TIMESTAMP ORV_BUILD_DAY "%d" UTC)
string(TIMESTAMP ORV_BUILD_MONTH "%m" UTC)
string(TIMESTAMP ORV_BUILD_YEAR "%Y" UTC)
if(orv_epoch_from_changelog)
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
math(EXPR month_index "${ORV_BUILD_MONTH} - 1")
list(GET ORV_MONTHS ${month_index} month_name)
string(REGEX REPLACE "^0" " " ORV_BUILD_DAY "${ORV_BUILD_DAY}")
set(ORV_BUILD_DATE "${month_name} ${ORV_BUILD_DAY} ${ORV_BUILD_YEAR}")
