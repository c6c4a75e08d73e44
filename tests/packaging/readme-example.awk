# Prints the README's indented code block that follows the marker
# "<!-- example: NAME -->" (awk -v name=NAME -f readme-example.awk README.md).
$0 == "<!-- example: " name " -->" { on = 1; next }
on && /^    / { print substr($0, 5); seen = 1; next }
on && seen && !/^$/ { exit }
