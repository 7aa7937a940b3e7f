"""A short tour of tarvex; it grows as the toolkit does."""

import tarvex

print(f"tarvex {tarvex.__version__}")
