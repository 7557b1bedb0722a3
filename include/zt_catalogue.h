/*
 * The message catalogue: every id the module reports, the arguments it
 * passes with it and the host's readable text.  The module and the host
 * share this one table; the module's report helper checks each call against
 * the signature at compile time, the host reads the arguments by it.
 *
 * Signature letters, one per argument in order:
 *   i  32-bit integer            l  64-bit integer          d  double
 *   t  text: i64 length in characters, then a const char16_t pointer
 *   z  NUL-terminated UTF-16 line (const char16_t pointer)
 * In the texts, %1 to %9 stand for the arguments in order.
 *
 * Add an id by adding one X(...) line; keep the table sorted by id.
 */
#ifndef ZT_CATALOGUE_H
#define ZT_CATALOGUE_H

#define ZT_CATALOGUE(X)                                                                        \
    X(0x803fc002u, "", u"Out of memory.")                                                      \
    X(0x803fc003u, "", u"Invalid handle, kind, identifier or buffer.")                         \
    X(0x803fc009u, "", u"No host task to wait on.")                                            \
    X(0x82fff002u, "z", u"%1")                                                                 \
    X(0x82fff0ccu, "tt", u"The graph was not prepared for %2: %1 was not requested.")          \
    X(0x82fff0dau, "", u"Stopped by the interrupt check.")                                     \
    X(0x82fff0f6u, "", u"The CPU time limit was reached.")                                     \
    X(0x82fff0f7u, "", u"The real time limit was reached.")

#endif /* ZT_CATALOGUE_H */
