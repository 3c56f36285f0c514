-- soups
/* with paprika */ SELECT [Étel típus], "Név" AS 'Étel neve' FROM [Étel] WHERE NEV = :nev // x
;