def initialize(self, input):
    if not isinstance(input, str):
        raise TypeError("input must be str")
    self._input = input
    ValueError.__init__(self, "unknown residue code name '{}'".format(input))
