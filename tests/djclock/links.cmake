# The interoperability tests send with two OSC implementations that are not ours.
target_link_libraries(test_djclock PRIVATE oscpack lo)
