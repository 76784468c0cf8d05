# Checks the include graph against the layers of the filter and of the programs around it.
#
#   cmake -DROOT=<source tree> -P include_layers.cmake
#
# Every file of src/ belongs to a layer; it may include headers of its own layer and of lower
# ones, never of a higher one, and layers of the same level (the record interpreters) do not
# include each other. host/ reaches only the public header, builder/ only itself, and tools/ only
# the public header, the host layer, the builder and its own folder. Fails with one line per edge
# that breaks a rule.
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P include_layers.cmake")
endif()

# Name, level and path prefixes (by commas) of each layer of src/, lowest first; a file takes the
# first layer one of whose prefixes it begins with. The version-2 reader stands beside the version-1
# reader, above the version-1 record cases, through which it reads version-1 pictures in capsules.
set(layers
  "public|0|include/wpgfilter/"
  "stream core|1|src/input/,src/boundary/memory.,src/boundary/so_calls.,src/boundary/stream_state.,src/boundary/session."
  "WPG prefix|2|src/prefix/"
  "version-1 framing|3|src/wpg/record.,src/wpg/palette.,src/wpg/document.,src/wpg/section."
  "version-1 drawing records|4|src/vector/"
  "version-1 bitmap decoder|4|src/bitmap/"
  "version-1 reader|5|src/wpg/version1."
  "version-2 reader|5|src/wpg2/"
  "boundary|6|src/boundary/")

# Sets `name` and `level` to the layer of `path`, or to empty when it has none.
function(layer_of path name level)
  foreach(layer ${layers})
    string(REPLACE "|" ";" fields "${layer}")
    string(REPLACE "," ";" fields "${fields}")
    list(GET fields 0 layer_name)
    list(GET fields 1 layer_level)
    list(SUBLIST fields 2 -1 prefixes)
    foreach(prefix ${prefixes})
      string(FIND "${path}" "${prefix}" at)
      if(at EQUAL 0)
        set(${name} "${layer_name}" PARENT_SCOPE)
        set(${level} "${layer_level}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${name} "" PARENT_SCOPE)
  set(${level} "" PARENT_SCOPE)
endfunction()

# The quoted includes of `file`, one header a list entry.
function(includes_of file out)
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(headers "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    list(APPEND headers "${header}")
  endforeach()
  set(${out} "${headers}" PARENT_SCOPE)
endfunction()

set(broken "")

file(GLOB_RECURSE filter_files RELATIVE "${ROOT}" "${ROOT}/src/*.h" "${ROOT}/src/*.cpp")
foreach(file ${filter_files})
  layer_of("${file}" from from_level)
  if(from STREQUAL "")
    list(APPEND broken "${file} belongs to no layer")
    continue()
  endif()
  includes_of("${file}" headers)
  foreach(header ${headers})
    if(header MATCHES "^wpgfilter/")
      set(target "include/${header}")
    elseif(EXISTS "${ROOT}/src/${header}")
      set(target "src/${header}")
    else()
      list(APPEND broken "${file} includes ${header}, which is not the filter's")
      continue()
    endif()
    layer_of("${target}" to to_level)
    if(to_level GREATER from_level)
      list(APPEND broken "${file} (${from}) includes ${header} (${to}), a higher layer")
    elseif(to_level EQUAL from_level AND NOT to STREQUAL from)
      list(APPEND broken "${file} (${from}) includes ${header} (${to}), a layer beside its own")
    endif()
  endforeach()
endforeach()

# Folders of the programs around the filter, with the include prefixes (by commas) each may use.
set(programs
  "host|host/,wpgfilter/"
  "builder|builder/"
  "tools|host/,builder/,wpgfilter/,wpgconv/,examples/")
set(program_count 0)
foreach(program ${programs})
  string(REPLACE "|" ";" fields "${program}")
  string(REPLACE "," ";" fields "${fields}")
  list(GET fields 0 folder)
  list(SUBLIST fields 1 -1 allowed)
  file(GLOB_RECURSE program_files RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  list(LENGTH program_files n)
  math(EXPR program_count "${program_count} + ${n}")
  foreach(file ${program_files})
    includes_of("${file}" headers)
    foreach(header ${headers})
      set(ok FALSE)
      foreach(prefix ${allowed})
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        list(APPEND broken "${file} includes ${header}, which ${folder}/ does not build on")
      endif()
    endforeach()
  endforeach()
endforeach()

list(LENGTH filter_files count)
if(broken)
  list(JOIN broken "\n  " text)
  message(FATAL_ERROR "include edges that break the layers:\n  ${text}")
endif()
message(STATUS "${count} files of the filter and ${program_count} of the programs around it include only downwards")
