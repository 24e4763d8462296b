# Writes a C++ source that holds one bundle resource as a string constant:
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DHEADER=<include> -DNAME=<qualified constant> -P EmbedResource.cmake
file(READ "${INPUT}" content)
string(FIND "${content}" ")veln_resource\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by cmake/EmbedResource.cmake; edit the resource instead.
#include \"${HEADER}\"

const std::string_view ${NAME} = R\"veln_resource(${content})veln_resource\";
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
