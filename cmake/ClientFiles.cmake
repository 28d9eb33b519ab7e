# Checks a built client (the folder the host embeds) for every file the host and the client
# load by path. Run as a script: cmake -DDIST=<folder> [-DEXTRA=<pattern;...>] -P ClientFiles.cmake
#
# Each entry is a path under DIST; `*` stands for the content hash of the client build.
set(parlint_client_files
  index.html                 # the page
  favicon.svg                # the page's icon
  icons.svg                  # interface icon sprite
  assets/index-*.js          # the client's entry module script
  assets/index-*.css         # its stylesheet
  assets/128x128-*.png       # the application logo inside the client
  rnnoise-worklet.js         # the microphone's noise suppression worklet
)

if(NOT DIST)
  message(FATAL_ERROR "ClientFiles.cmake: pass -DDIST=<built client folder>")
endif()
set(missing "")
foreach(pattern IN LISTS parlint_client_files EXTRA)
  file(GLOB found LIST_DIRECTORIES false "${DIST}/${pattern}")
  if(NOT found)
    list(APPEND missing "${pattern}")
  endif()
endforeach()

# Every file the page names by absolute path must be there too.
if(EXISTS "${DIST}/index.html")
  file(READ "${DIST}/index.html" page)
  string(REGEX MATCHALL "(src|href)=\"/[^\"]*\"" refs "${page}")
  foreach(ref IN LISTS refs)
    string(REGEX REPLACE "^(src|href)=\"/([^\"]*)\"$" "\\2" path "${ref}")
    if(NOT EXISTS "${DIST}/${path}")
      list(APPEND missing "${path} (named by index.html)")
    endif()
  endforeach()
endif()

if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "The built client in ${DIST} lacks:\n  ${text}")
endif()
list(LENGTH parlint_client_files n)
message(STATUS "Built client in ${DIST}: all ${n} expected files present")
