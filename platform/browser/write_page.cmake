# Writes the page's index.html from its template: each @<file>@ becomes the first 16 hex
# digits of that file's SHA-256 in the page's folder, the version in the file's address;
# %NET% becomes 1 when the page is built with net play (NET=ON), else 0.
#   cmake -DTEMPLATE=<index.html> -DPAGE=<page folder> [-DNET=ON] -P write_page.cmake
file(READ ${TEMPLATE} html)
if(NET)
  string(REPLACE "%NET%" "1" html "${html}")
else()
  string(REPLACE "%NET%" "0" html "${html}")
endif()
string(REGEX MATCHALL "@[A-Za-z0-9_.-]+@" names "${html}")
list(REMOVE_DUPLICATES names)
foreach(at ${names})
  string(REGEX REPLACE "^@(.*)@$" "\\1" name "${at}")
  if(NOT EXISTS ${PAGE}/${name})
    message(FATAL_ERROR "index.html names ${name}, which the page's folder lacks")
  endif()
  file(SHA256 ${PAGE}/${name} sum)
  string(SUBSTRING ${sum} 0 16 sum)
  string(REPLACE "${at}" "${sum}" html "${html}")
endforeach()
file(WRITE ${PAGE}/index.html.new "${html}")
file(RENAME ${PAGE}/index.html.new ${PAGE}/index.html)
