# The writer loads the AAF interface library from the program's folder at run time.
add_dependencies(${target} com-api)
