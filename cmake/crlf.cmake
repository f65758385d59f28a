# cmake -DIN=<file> -DOUT=<file> -P crlf.cmake: copies the text file IN to OUT
# with CR LF line ends, as Windows editors show them; a CR LF already in IN
# stays one.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
