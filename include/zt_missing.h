/*
 * Missing values: the doubles that mark an absent weight, bound or supply
 * in graphs and network arrays (zt_graph.h).
 *
 * A missing value is a not-a-number pattern whose top 16 bits are all
 * ones; bits 40 to 47 tell which one: 0xD1 the plain missing value, 0xD2
 * its underscore variant, and one per letter from 0xBE for A down to 0xA5
 * for Z.  Two letters mean infinity where the input is a bound or a
 * supply: I plus infinity, M minus infinity.  Test a value by its bits
 * (ZtMissing_Is), never by comparison: a not-a-number compares unequal to
 * everything, itself included.
 *
 * What a missing value means depends on where it stands:
 *   - a graph made without the weight attribute (linkWeight 0) reads every
 *     link weight as missing, and every kind counts each such link 1.0;
 *   - on a graph that has it, a missing link weight is refused (status word
 *     -9, "A link weight is missing."; the travelling salesman -2); only the
 *     hop counts' second lengths count a missing second weight 1.0;
 *   - in a cost matrix (entry slot 22) a missing entry is an absent pair,
 *     which no assignment uses;
 *   - the flow reads a missing lower bound as 0, a missing upper bound as
 *     plus infinity and a missing supply as 0, and refuses a missing cost.
 */
#ifndef ZT_MISSING_H
#define ZT_MISSING_H

#include <stdint.h>
#include <string.h>

#define ZT_MISSING_TOP_MASK UINT64_C(0xFFFF000000000000)
#define ZT_MISSING_BITS UINT64_C(0xFFFFD10000000000)            /* the plain missing value */
#define ZT_MISSING_UNDERSCORE_BITS UINT64_C(0xFFFFD20000000000) /* '_' (and '-') */
#define ZT_MISSING_A_BITS UINT64_C(0xFFFFBE0000000000) /* 'A'; each later letter one less at bit 40 */
#define ZT_MISSING_Z_BITS UINT64_C(0xFFFFA50000000000) /* 'Z' */
#define ZT_MISSING_I_BITS UINT64_C(0xFFFFB60000000000) /* 'I': plus infinity */
#define ZT_MISSING_M_BITS UINT64_C(0xFFFFB20000000000) /* 'M': minus infinity */

/* The double of a missing value's bits: ZtMissing_Value(ZT_MISSING_I_BITS). */
static inline double ZtMissing_Value(uint64_t bits) {
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

/* 1 when the value is one of the missing values, else 0. */
static inline int ZtMissing_Is(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return (bits & ZT_MISSING_TOP_MASK) == ZT_MISSING_TOP_MASK ? 1 : 0;
}

#endif /* ZT_MISSING_H */
