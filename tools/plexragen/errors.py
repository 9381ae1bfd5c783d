"""The messages of a refused table: "file:line: error: ..."."""


class SchemaError(Exception):
    pass


class Errors:
    """Collects the errors of a run, so that one run reports every malformed row."""

    def __init__(self):
        self.messages = []

    def add(self, where, message):
        self.messages.append('%s:%d: error: %s' % (where[0], where[1], message))

    def raise_if_any(self):
        if self.messages:
            raise SchemaError('\n'.join(self.messages))
