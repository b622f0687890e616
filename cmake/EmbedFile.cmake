# Turns a binary file into a C source holding its bytes as a constant array.
#   cmake -DINPUT=file -DOUTPUT=out.c -DNAME=symbol -P EmbedFile.cmake
# gives `const unsigned char NAME[]` and `const size_t NAME_size`.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
get_filename_component(input_name ${INPUT} NAME)
file(WRITE ${OUTPUT}.tmp
  "/* Generated from ${input_name} at build time; do not edit. */\n"
  "#include <stddef.h>\n"
  "const unsigned char ${NAME}[${size}] = {\n${bytes}\n};\n"
  "const size_t ${NAME}_size = ${size};\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
