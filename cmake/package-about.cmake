# What every package says of the program, in one place: the binary packages
# (package-deb.cmake, package-rpm.cmake, the container image's labels) and
# the source packages (the Debian folder and the RPM spec made from
# packaging/) read it from here. The summary is the project's description
# (capitalised, as RPM has it).
set(ZOREZORU_URL "https://zorezoru.org/")
set(ZOREZORU_LICENSE MIT)
set(ZOREZORU_MAINTAINER "ZOREZORU developers <developers@zorezoru.org>")
set(ZOREZORU_LONG_DESCRIPTION "zorezoru reads a text file on standard input, leaves out the first two
bytes of every line and writes the rest to standard output with CR LF line
ends. Its streams follow the text-mode rules of the Windows console: CR LF
reads as LF, and a byte 0x1A ends input from a file or a pipe.")
# The packaging's own revision of a version: the RPM's release and the
# Debian revision, in the names of the packages and the source packages.
set(ZOREZORU_PACKAGE_RELEASE 1)

string(SUBSTRING "${PROJECT_DESCRIPTION}" 0 1 first)
string(SUBSTRING "${PROJECT_DESCRIPTION}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(ZOREZORU_CAPITALISED_SUMMARY "${first}${rest}")
