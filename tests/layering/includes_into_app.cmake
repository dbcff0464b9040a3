# The program's own folder stands above every other: no source outside src/app includes a header
# of src/app (the library and the subsystems' windows would otherwise need the program's code).
# Run as: cmake -DSRC=<source tree>/src -P includes_into_app.cmake
file(GLOB_RECURSE sources "${SRC}/*.cpp" "${SRC}/*.h")
set(found "")
foreach(f IN LISTS sources)
  file(RELATIVE_PATH rel "${SRC}" "${f}")
  if(rel MATCHES "^app/")
    continue()
  endif()
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+[\"<]app/")
  foreach(line IN LISTS lines)
    string(APPEND found "\n  src/${rel}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Includes from a lower folder up into src/app:${found}")
endif()
