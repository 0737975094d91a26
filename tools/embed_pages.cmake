# Compresses the embedded pages with the brotli tool and writes them as a C++ table.
# Run as: cmake -DBROTLI=<brotli> -DSOURCE_DIR=<pages folder> -DPAGES=<a;b;c>
#               -DWORK_DIR=<scratch folder> -DOUTPUT=<file.cpp> -P embed_pages.cmake
# The table keeps the order of PAGES; each key is "/" followed by the file name.

foreach(var BROTLI SOURCE_DIR PAGES WORK_DIR OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_pages: ${var} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY "${WORK_DIR}")
set(arrays "")
set(entries "")
set(index 0)
foreach(page IN LISTS PAGES)
  set(input "${SOURCE_DIR}/${page}")
  set(packed "${WORK_DIR}/${page}.br")
  execute_process(
    COMMAND "${BROTLI}" --best --force --output=${packed} -- ${input}
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "embed_pages: brotli failed for ${input}: ${err}")
  endif()
  file(READ "${packed}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  if(hex_length EQUAL 0)
    message(FATAL_ERROR "embed_pages: ${packed} is empty")
  endif()
  # 16 bytes to a line keeps the generated file readable in a diff.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_pattern)
  string(REGEX REPLACE "(${line_pattern})" "\\1\n    " bytes "${bytes}")
  string(REGEX REPLACE "\n    $" "" bytes "${bytes}")
  string(APPEND arrays "constexpr unsigned char kPage${index}[] = {\n    ${bytes}\n};\n")
  string(APPEND entries "    {\"/${page}\", {kPage${index}, sizeof kPage${index}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// Generated at build time from the embedded pages; edits are overwritten.
#include \"config/stored_pages.h\"

namespace orvane {
namespace {

${arrays}
const shell::EmbeddedPage kPages[] = {
${entries}};

}  // namespace

std::span<const shell::EmbeddedPage> stored_pages() { return kPages; }

}  // namespace orvane
")

file(WRITE "${OUTPUT}" "${text}")
