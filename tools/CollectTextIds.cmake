# cmake -DSOURCE_DIR=dir -DOUTPUT=file.cpp -P CollectTextIds.cmake
# Writes a C++ source defining `extern const char* const kEngineTextIds[]` (null
# at the end): every quoted "txt_..." identifier in the sources below SOURCE_DIR,
# sorted, once each. halvorine-tool check holds the language file against it.
file(GLOB_RECURSE sources ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.inl)
set(ids "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "\"txt_")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "\"txt_[A-Za-z0-9_,]+\"" found "${line}")
    list(APPEND ids ${found})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES ids)
list(SORT ids)
string(REPLACE ";" ",\n    " body "${ids}")
file(WRITE ${OUTPUT}.new "// Generated from the sources below ${SOURCE_DIR}; do not edit.\nextern const char* const kEngineTextIds[];\nconst char* const kEngineTextIds[] = {\n    ${body},\n    nullptr};\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
