set_target_properties(${n} PROPERTIES OUTPUT_NAME quorlatine-taxi-bridge)
