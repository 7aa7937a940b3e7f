def accessor(name, field):
    def read(self):
        return getattr(self, field)

    read.__name__ = name
    read.__qualname__ = name
    read.__module__ = "tarvex"
    read.__doc__ = "Return the {} context recorded by this error.".format(name.replace("_", " "))
    return read
