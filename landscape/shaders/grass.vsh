vs.1.1
; Grass tufts in the wind. Inputs: v0 position in grass space (four times the world),
; v7 (u, v) with v = 1 at the root and 0.01 at the tip. Constants: c0 = (0, 0.5, 1, 2),
; c1.x = time in seconds, c4..c7 = transposed world x view x projection, c8 = odd sine
; series (a^3, a^5, a^7, a^9), c10.x = phase stretch, c11..c13 = the four waves' weights
; for the x, y and z sway, c14, c15, c16 = phase per unit of x, per unit of height and per
; second, c17.w = 2 pi, c18 = the waves' weights for the brightness, c19 = brightness
; scale and bias.
; The sway grows with the square of the height along the blade, so the roots stay still;
; the same waves shade the blades lighter and darker as they bend.
mul r0, c14, v0.x               ; four wave phases
mad r0, c15, v0.y, r0
mov r1, c1
mad r0, c16, r1.x, r0
frc r1.xy, r0                   ; their fractions
frc r2.xy, r0.zwzw
mov r1.zw, r2.xyxy
mul r1, r1, c10.x               ; angle = (fraction x stretch - 1/2) x 2 pi
sub r1, r1, c0.y
mul r1, r1, c17.w
mul r2, r1, r1                  ; angle^2
mul r3, r2, r1                  ; angle^3
mul r4, r3, r2                  ; angle^5
mul r5, r4, r2                  ; angle^7
mul r6, r5, r2                  ; angle^9
mad r1, r3, c8.x, r1            ; sine of each angle
mad r1, r4, c8.y, r1
mad r1, r5, c8.z, r1
mad r1, r6, c8.w, r1
dp4 r7.x, r1, c11               ; the sway, all four waves weighted
dp4 r7.y, r1, c12
dp4 r7.z, r1, c13
sub r8.x, c0.z, v7.y            ; (1 - v)^2: 0 at the root
mul r8.x, r8.x, r8.x
mad r9.xyz, r7.xyz, r8.x, v0.xyz
mov r9.w, c0.z
dp4 oPos.x, r9, c4
dp4 oPos.y, r9, c5
dp4 oPos.z, r9, c6
dp4 oPos.w, r9, c7
dp4 r10.x, r1, c18              ; brightness wave
mul r11, c19.xzxz, -r10.x
add oD0, r11, c19.y             ; (0.7 - 0.6 L, 0.7 - 0.2 L, 0.7 - 0.6 L, 0.7 - 0.2 L)
mov oT0, v7                     ; (u, v, 0, 1)
