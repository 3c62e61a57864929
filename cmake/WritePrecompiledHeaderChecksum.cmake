# cmake -DHEADER=<precompiled header> -P WritePrecompiledHeaderChecksum.cmake
# Writes the header's checksum beside it (<header>.sum), which the compiler cache hashes in its place: hashing the
# header itself, some hundred megabytes, cost every unit that loads it two seconds even when the cache had the unit.
file(SHA256 "${HEADER}" checksum)
file(WRITE "${HEADER}.sum" "${checksum}\n")
