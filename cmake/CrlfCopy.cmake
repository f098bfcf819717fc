# cmake -DFROM=... -DTO=... -P CrlfCopy.cmake: a copy of a text file with CR LF
# line ends, the last line ended too, for Notepad before Windows 10.
file(READ "${FROM}" text)
string(REPLACE "\r\n" "\n" text "${text}")
if(NOT text MATCHES "\n$")
  string(APPEND text "\n")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${TO}" "${text}")
