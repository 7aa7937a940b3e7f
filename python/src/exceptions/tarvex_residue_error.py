def initialize(self, input):
    if not isinstance(input, str):
        raise TypeError("input must be str")
    self._input = input
    ValueError.__init__(self, "unknown residue code name '{}'".format(input))


def reduce(self):
    # Rebuilt from the name it was given, so the message is made once.
    return (type(self), (self._input,), self.__dict__)
