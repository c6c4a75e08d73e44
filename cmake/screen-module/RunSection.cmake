# Writes the module's run declaration (IN) as a source (OUT) that puts its
# text in the ".bplrun" section, where the host reads it from the file.
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}" "// generated from ${IN}\nnamespace {\n[[gnu::used, gnu::section(\".bplrun\")]] const unsigned char RunDeclaration[] = {${bytes} 0x00};\n}\n")
