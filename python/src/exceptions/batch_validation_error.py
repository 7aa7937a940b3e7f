class BatchValidationError(ValueError):
    """Batch execution failed; errors() returns structured failures with original input indices."""

    __module__ = "tarvex"

    def __init__(self, message, error_count=0, reason=None, record_errors=None):
        ValueError.__init__(self, message)
        self.error_count = int(error_count)
        self.reason = reason
        self._errors = list(record_errors) if record_errors else []

    def errors(self):
        """Return a copy of the structured per-record BatchError values."""
        return list(self._errors)
