# Sets QVZ_EXEC to QVZ_TRYEXEC as the Exec key of a desktop entry writes a program's path: as it
# is, or in double quotes when it holds a blank or a character the key reserves (inside the quotes
# ", `, $ and \ take a backslash), with every backslash then doubled as in any string value.
if(QVZ_TRYEXEC MATCHES "[^-A-Za-z0-9_./+,:@%]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${QVZ_TRYEXEC}")
  string(REPLACE "\\" "\\\\" quoted "\"${quoted}\"")
  set(QVZ_EXEC "${quoted}")
else()
  set(QVZ_EXEC "${QVZ_TRYEXEC}")
endif()
string(REPLACE "\\" "\\\\" QVZ_TRYEXEC "${QVZ_TRYEXEC}")
