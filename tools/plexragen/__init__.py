"""plexragen: generates the plexra sequence, item layout and object classes from the schema tables
under plexra/schema/ (the format is described in plexra/schema/README.md).

The package reads and checks the tables (parse, check), holds them as a model (model), and writes
one kind of output per emitter (emit_layout, emit_sequence, emit_object, emit_tables); main drives
a run. tools/gen_plexra.py is its command line.
"""
