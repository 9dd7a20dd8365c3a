vs.1.1
; River water. Inputs: v0 position, v5 colour, v7 (u, v) with u running downstream
; along the strip and v across it. Constants: c0 = (0, 0.5, 1, 2), c1.x = time in
; seconds (c1.yzw = 0), c4..c7 = transposed view x projection, c20 = cosine series
; (1, -1/2, 0.041, -0.001388), c21 = (pi, 1 / (2 pi), 2 pi), c22.x and c22.z = the two
; waves' frequencies, c23.x and c23.y = their amplitudes.
; Two waves lift the surface, one running downstream and one up it; the texture flows
; downstream one repeat per second.
add r0.x, v7.x, v7.y            ; u + v
sub r0.y, r0.x, c1.x            ; u - t + v: the downstream wave's phase
add r0.z, r0.x, c1.x            ; u + t + v: the upstream wave's phase
mul r1.x, r0.y, c22.x
mul r1.y, r0.z, c22.z
add r1.xy, r1.xy, c21.x         ; bring both angles into [-pi, pi)
mul r1.xy, r1.xy, c21.y
frc r2.xy, r1.xy
mul r2.xy, r2.xy, c21.z
sub r2.xy, r2.xy, c21.x
mul r3.xy, r2.xy, r2.xy         ; angle^2
mul r4.xy, r3.xy, r3.xy         ; angle^4
mul r5.xy, r4.xy, r3.xy         ; angle^6
mul r6.xy, r3.xy, c20.y         ; cosine = 1 - angle^2 / 2 + 0.041 angle^4 - 0.001388 angle^6
add r6.xy, r6.xy, c20.x
mad r6.xy, r4.xy, c20.z, r6.xy
mad r6.xy, r5.xy, c20.w, r6.xy
add r6.xy, r6.xy, c0.x
mul r7.x, r6.x, c23.x           ; height = both waves by their amplitudes
mad r7.x, r6.y, c23.y, r7.x
mov r8, v0
add r8.y, r8.y, r7.x
dp4 oPos.x, r8, c4
dp4 oPos.y, r8, c5
dp4 oPos.z, r8, c6
dp4 oPos.w, r8, c7
mov oD0, v5
sub oT0, v7, c1                 ; (u - t, v, 0, 1)
