# The user's documentation against the code: every environment variable that
# the program reads is listed in the README.
kv_test(readme_test SOURCES readme_test.cpp)
