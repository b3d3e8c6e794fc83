"""Identifiers that all share one value of libstdc++'s std::hash for strings.

    python colliding_names.py STAGES [OUT]

The string hash of libstdc++ (std::_Hash_bytes, a MurmurHash64A variant with
the fixed seed 0xc70f6907) mixes each 8-byte block into its state by a step
that can be inverted. So, from any state, two different pairs of blocks that
lead to one state can be computed: choose three blocks, solve for the fourth,
and retry until the fourth is made of identifier bytes. Each stage doubles
the set of names of equal length and equal hash; STAGES stages give 2**STAGES
names of 8 + 16 * STAGES bytes. Names use [A-Za-z0-9_] and begin with a
letter, so they are valid identifiers anywhere a name may stand.

Writes the names, one a line, to OUT or to standard output. The output
depends only on STAGES.
"""
import random
import sys

MASK = (1 << 64) - 1
MUL = 0xC6A4A7935BD1E995
MUL_INVERSE = pow(MUL, -1, 1 << 64)
SEED = 0xC70F6907
ALPHABET = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_"
PREFIX = b"Collide_"  # one block, so every name starts with a letter


def shift_mix(v):
    # Its own inverse: a 47-bit shift of a 64-bit value, applied twice, cancels.
    return v ^ (v >> 47)


def block_value(block):
    return int.from_bytes(block, "little")


def scramble(data):
    return (shift_mix((data * MUL) & MASK) * MUL) & MASK


def unscramble(scrambled):
    return (shift_mix((scrambled * MUL_INVERSE) & MASK) * MUL_INVERSE) & MASK


def step(state, data):
    return ((state ^ scramble(data)) * MUL) & MASK


def random_block(rng):
    return bytes(rng.choices(ALPHABET, k=8))


def colliding_pair_of_pairs(state, rng):
    """Two different two-block strings that take `state` to one state."""
    first, second = random_block(rng), random_block(rng)
    target = step(step(state, block_value(first)), block_value(second))
    while True:
        other_first = random_block(rng)
        if other_first == first:
            continue
        needed = unscramble(((target * MUL_INVERSE) & MASK) ^ step(state, block_value(other_first)))
        other_second = needed.to_bytes(8, "little")
        if not other_second.translate(None, ALPHABET):
            return (first + second, other_first + other_second), target


def colliding_names(stages):
    rng = random.Random(stages)
    length = len(PREFIX) + 16 * stages
    state = step(SEED ^ ((length * MUL) & MASK), block_value(PREFIX))
    choices = []
    for _ in range(stages):
        pair, state = colliding_pair_of_pairs(state, rng)
        choices.append(pair)
    names = [PREFIX]
    for pair in choices:
        names = [name + part for name in names for part in pair]
    return [name.decode("ascii") for name in names]


def std_hash(name):
    """libstdc++'s hash of a byte string, for checking the construction."""
    data = name.encode("ascii")
    state = SEED ^ ((len(data) * MUL) & MASK)
    whole = len(data) & ~7
    for at in range(0, whole, 8):
        state = step(state, block_value(data[at:at + 8]))
    if len(data) & 7:
        state = ((state ^ int.from_bytes(data[whole:], "little")) * MUL) & MASK
    state = (shift_mix(state) * MUL) & MASK
    return (shift_mix(state) * MUL) & MASK


def main():
    stages = int(sys.argv[1])
    names = colliding_names(stages)
    text = "".join(name + "\n" for name in names)
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as out:
            out.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
