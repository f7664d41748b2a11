# Writes a package's Debian copyright file (machine-readable format, the licence from LICENSE)
# and its changelog (Debian's format, made from CHANGELOG.md), for the packages' docs:
#   cmake -DSOURCE=DIR -DPACKAGE=NAME -DMAINTAINER=TEXT -DOUTPUT=DIR -P debian-files.cmake
cmake_minimum_required(VERSION 3.20)

# The licence, as the copyright format has it: each line indented by a space, blank lines " .".
file(STRINGS ${SOURCE}/LICENSE licence REGEX "^Copyright \\(c\\) ")
list(GET licence 0 holder)
string(REGEX REPLACE "^Copyright \\(c\\) " "" holder "${holder}")
# The licence's own text starts after the copyright line and its blank line.
file(READ ${SOURCE}/LICENSE text)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" text "${text}")
string(REGEX REPLACE "\n$" "" text "${text}")
string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
string(REGEX REPLACE "\n" "\n " text "${text}")
file(WRITE ${OUTPUT}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: d88extract

Files: *
Copyright: ${holder}
License: Expat
 ${text}
")

# The changelog: "## VERSION (YYYY-MM-DD)" headings and "- " items, continued on indented lines.
function(rfc2822 year month day out)
  # The day of the week (Zeller's congruence, 0 = Saturday).
  set(m ${month})
  set(y ${year})
  if(m LESS 3)
    math(EXPR m "${m} + 12")
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR k "${y} % 100")
  math(EXPR j "${y} / 100")
  math(EXPR h "(${day} + (13 * (${m} + 1)) / 5 + ${k} + ${k} / 4 + ${j} / 4 + 5 * ${j}) % 7")
  set(days Sat Sun Mon Tue Wed Thu Fri)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${h} weekday)
  math(EXPR index "${month} - 1")
  list(GET months ${index} name)
  math(EXPR d "${day}")
  set(${out} "${weekday}, ${d} ${name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

file(STRINGS ${SOURCE}/CHANGELOG.md lines)
set(log "")
set(open FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)")
    if(open)
      string(APPEND log "\n -- ${MAINTAINER}  ${date}\n\n")
    endif()
    set(open TRUE)
    rfc2822(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} date)
    string(APPEND log "${PACKAGE} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
  elseif(open AND line MATCHES "^- (.*)$")
    string(APPEND log "  * ${CMAKE_MATCH_1}\n")
  elseif(open AND line MATCHES "^  +(.*)$")
    string(APPEND log "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(open)
  string(APPEND log "\n -- ${MAINTAINER}  ${date}\n")
endif()
file(WRITE ${OUTPUT}/changelog "${log}")
