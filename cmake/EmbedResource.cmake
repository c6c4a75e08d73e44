file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}" "// generated from ${IN}\n#include \"Resources.h\"\nnamespace {\nconst unsigned char data[] = {${bytes} 0x00};\nconst Resources::Registration reg(\"${NAME}\", reinterpret_cast<const char*>(data), sizeof(data) - 1);\n}\n")
