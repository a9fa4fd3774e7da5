# Writes the bytes of INPUT into OUTPUT as a C++ array NAME and its size NAME##Size, for a file
# the program carries inside itself. Run as: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
  "// ${source}, made when the program is built.\n"
  "#include <cstddef>\n\n"
  "extern const unsigned char ${NAME}[] = {\n    ${bytes}\n};\n"
  "extern const size_t ${NAME}Size = sizeof ${NAME};\n")
