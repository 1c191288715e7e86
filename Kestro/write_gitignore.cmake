# Writes the package folder's .gitignore: the single byte "*", no line break.
file(WRITE "${OUT}" "*")
