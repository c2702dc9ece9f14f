# Makes the Debian changelog and the AppStream metadata's releases from CHANGELOG.md, so
# the two always tell the same history. Run with cmake -P and these variables:
#   CHANGELOG        CHANGELOG.md
#   VERSION          the project's version; the newest release must be this one
#   PACKAGE          the Debian package name
#   REVISION         the Debian revision appended to every version
#   MAINTAINER       "Name <address>" for the changelog's trailer lines
#   TEMPLATES        template|output|template|output...: each template is written to its
#                    output with @PAPYRELL_RELEASES@ (the AppStream <release> elements),
#                    @PAPYRELL_RELEASE_VERSION@, @PAPYRELL_RELEASE_DATE@ (YYYY-MM-DD) of the
#                    newest release, and any other variable given, replaced
#   DEBIAN_OUT       the changelog.Debian written (plain; the caller compresses it)
#   EPOCH_OUT        a file that receives the newest release's time in seconds since 1970

foreach(name IN ITEMS CHANGELOG VERSION PACKAGE REVISION MAINTAINER TEMPLATES DEBIAN_OUT EPOCH_OUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "Changelog.cmake: ${name} is not set")
  endif()
endforeach()

# Days since 1970-01-01 of a civil date (proleptic Gregorian, years from 1970 on).
function(papyrell_days_from_civil year month day out)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted "${month} + 9")
  else()
    math(EXPR shifted "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR yoe "${year} - ${era} * 400")
  math(EXPR doy "(153 * ${shifted} + 2) / 5 + ${day} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

function(papyrell_xml_escape text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(weekdays Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

file(STRINGS "${CHANGELOG}" lines ENCODING UTF-8)
set(debian "")
set(releases "")
set(release "") # the version being read
set(item "")    # the item being read, its lines joined by spaces
set(newest_epoch "")
set(previous_epoch "")
set(line_number 0)

# Closes the item being read: one <li> in the release's description.
macro(papyrell_end_item)
  if(NOT item STREQUAL "")
    papyrell_xml_escape("${item}" escaped)
    string(APPEND releases "          <li>${escaped}</li>\n")
    set(item "")
  endif()
endmacro()

macro(papyrell_end_release)
  papyrell_end_item()
  if(NOT release STREQUAL "")
    string(APPEND releases "        </ul>\n      </description>\n    </release>\n")
    string(APPEND debian "\n -- ${MAINTAINER}  ${trailer_date}\n")
  endif()
endmacro()

foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  string(LENGTH "${line}" length)
  # The Debian changelog indents every line by two more.
  if(length GREATER 78)
    message(FATAL_ERROR "${CHANGELOG}:${line_number}: longer than 78 characters")
  endif()
  if(line MATCHES "^## ")
    if(NOT line MATCHES "^## ([0-9][0-9A-Za-z.+~]*) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]) ([0-9][0-9]):([0-9][0-9])$")
      message(FATAL_ERROR "${CHANGELOG}:${line_number}: not \"## VERSION - YYYY-MM-DD HH:MM\"")
    endif()
    set(version ${CMAKE_MATCH_1})
    set(date "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
    set(time "${CMAKE_MATCH_5}:${CMAKE_MATCH_6}")
    set(year ${CMAKE_MATCH_2})
    set(day_2 ${CMAKE_MATCH_4})
    set(month ${CMAKE_MATCH_3})
    set(day ${CMAKE_MATCH_4})
    set(hour ${CMAKE_MATCH_5})
    set(minute ${CMAKE_MATCH_6})
    # Plain numbers for math(): "08" is 108 - 100.
    foreach(name IN ITEMS month day hour minute)
      math(EXPR ${name} "1${${name}} - 100")
    endforeach()
    papyrell_end_release()
    papyrell_days_from_civil(${year} ${month} ${day} days)
    math(EXPR epoch "${days} * 86400 + ${hour} * 3600 + ${minute} * 60")
    if(newest_epoch STREQUAL "")
      if(NOT version STREQUAL VERSION)
        message(FATAL_ERROR "${CHANGELOG}:${line_number}: the newest release is ${version}, "
                            "the project's version is ${VERSION}")
      endif()
      set(newest_epoch ${epoch})
      set(PAPYRELL_RELEASE_VERSION ${version})
      set(PAPYRELL_RELEASE_DATE ${date})
    elseif(epoch GREATER previous_epoch)
      message(FATAL_ERROR "${CHANGELOG}:${line_number}: ${version} is dated after the release above it")
    endif()
    set(previous_epoch ${epoch})

    math(EXPR weekday "(${days} + 4) % 7")
    list(GET weekdays ${weekday} weekday_name)
    math(EXPR month_index "${month} - 1")
    list(GET months ${month_index} month_name)
    set(trailer_date "${weekday_name}, ${day_2} ${month_name} ${year} ${time}:00 +0000")
    if(NOT debian STREQUAL "")
      string(APPEND debian "\n")
    endif()
    string(APPEND debian "${PACKAGE} (${version}-${REVISION}) unstable; urgency=medium\n\n")
    # A version with "~" sorts before its final release: a development snapshot.
    set(type stable)
    if(version MATCHES "~")
      set(type development)
    endif()
    string(APPEND releases
      "    <release version=\"${version}\" type=\"${type}\" date=\"${date}T${time}:00Z\">\n"
      "      <description>\n        <ul>\n")
    set(release ${version})
  elseif(release STREQUAL "")
    # The introduction above the first release.
  elseif(line MATCHES "^- (.+)$")
    papyrell_end_item()
    set(item "${CMAKE_MATCH_1}")
    string(APPEND debian "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  ([^ ].*)$")
    if(item STREQUAL "")
      message(FATAL_ERROR "${CHANGELOG}:${line_number}: a continued line outside an item")
    endif()
    string(APPEND item " ${CMAKE_MATCH_1}")
    string(APPEND debian "    ${CMAKE_MATCH_1}\n")
  elseif(line STREQUAL "")
    papyrell_end_item()
  else()
    message(FATAL_ERROR "${CHANGELOG}:${line_number}: neither an item nor its continuation")
  endif()
endforeach()
if(release STREQUAL "")
  message(FATAL_ERROR "${CHANGELOG}: no release")
endif()
papyrell_end_release()

string(REGEX REPLACE "\n$" "" PAPYRELL_RELEASES "${releases}")
string(REPLACE "|" ";" templates "${TEMPLATES}")
while(templates)
  list(POP_FRONT templates template output)
  configure_file("${template}" "${output}" @ONLY)
endwhile()
file(WRITE "${DEBIAN_OUT}" "${debian}")
file(WRITE "${EPOCH_OUT}" "${newest_epoch}\n")
