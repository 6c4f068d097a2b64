"""Validates documents against the exported schema with python3-jsonschema, an implementation
independent of ours. Prints one JSON object: whether the schema passes its meta-schema, and
for each document the sorted error locations ("volumes/2/device_du", "" for the root).

usage: validate_schema.py SCHEMA_UTF16LE DOCUMENT...
"""
import json
import sys
import warnings

from jsonschema import validators

warnings.simplefilter("ignore")

with open(sys.argv[1], "rb") as f:
    schema = json.loads(f.read().decode("utf-16-le"))

# The validator of the draft that "$schema" names, as an editor picks it; the schema is held
# against that draft's meta-schema first.
cls = validators.validator_for(schema)
try:
    cls.check_schema(schema)
    meta = "valid"
except Exception as e:  # SchemaError
    meta = "invalid: " + str(e).splitlines()[0]

validator = cls(schema)
result = {"validator": cls.__name__, "meta": meta, "documents": []}
for name in sys.argv[2:]:
    with open(name, encoding="utf-8") as f:
        document = json.load(f)
    errors = sorted("/".join(str(p) for p in e.absolute_path) + ": " + e.validator for e in validator.iter_errors(document))
    result["documents"].append(errors)
print(json.dumps(result, ensure_ascii=False))
