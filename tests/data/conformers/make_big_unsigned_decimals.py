"""Writes big_unsigned_decimals.txt: the decimal text of powers of two and of
numbers with pseudo-random limbs, as Python's str() gives it, for the
BigUnsigned tests. Each line: the kind and its parameters, the number of
digits, the first and last (up to) 40 digits, and the value modulo the prime
2^61 - 1. Random limbs come from splitmix64, which the test repeats.

Usage: python make_big_unsigned_decimals.py > big_unsigned_decimals.txt
"""

import sys

MASK = (1 << 64) - 1
PRIME = (1 << 61) - 1


def splitmix64(seed, count):
    state = seed
    for _ in range(count):
        state = (state + 0x9E3779B97F4A7C15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        yield z ^ (z >> 31)


def random_limbs(count, seed):
    return sum(limb << (64 * i) for i, limb in enumerate(splitmix64(seed, count)))


def row(kind, parameters, value):
    text = str(value)
    print(kind, *parameters, len(text), text[:40], text[-40:], value % PRIME)


def main():
    sys.set_int_max_str_digits(0)
    # Around one limb, two, three, and either side of 2048 limbs, where the
    # conversion changes method.
    for k in (0, 1, 63, 64, 65, 127, 128, 129, 191, 192, 1000, 64 * 2048 - 1, 64 * 2048,
              64 * 2048 + 1, 1_000_000):
        row("power_of_two", [k], 1 << k)
    for count, seed in ((1, 1), (2, 2), (3, 3), (7, 4), (100, 5), (2047, 6), (2048, 7),
                        (2049, 8), (5000, 9)):
        row("random_limbs", [count, seed], random_limbs(count, seed))


if __name__ == "__main__":
    main()
